"""The reference-drift check of the debugging page, over the geometry sample module."""
import geometry

pytest_plugins = ["quorl_python.testing"]


def test_norm_does_not_leak(no_drift):
    no_drift(lambda: geometry.Point(3, 4).norm(), geometry)
    no_drift(lambda: geometry.add("x"), geometry, expect=TypeError)
