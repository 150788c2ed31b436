"""Python-side tools of Quorl Python."""
