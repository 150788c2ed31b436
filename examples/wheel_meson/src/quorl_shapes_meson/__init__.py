"""Points from one extension module, measured by another: both share the runtime shipped here."""
from ._shapes import Point, runtime_version  # first: registers Point for _measure
from ._measure import mirror, norm

__all__ = ["Point", "mirror", "norm", "runtime_version"]
