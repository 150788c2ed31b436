"""A client of the parameters module with one type error, which mypy must find through the stub."""
import parameters

ok: float = parameters.solve("m", 2.0)
# The line below passes a str where the stub says float.

bad: float = parameters.solve("m", "2.0")
