"""A typed client of the parameters module, checked by mypy through the module's stub."""
import parameters

point: parameters.Point = parameters.Point()
point.move(1.0, dy=2.0)
length: float = point.dot(parameters.Point()) + point.x
text: str = parameters.kinds(1, 2, c=3) + parameters.add("a", "b")
number: int = parameters.add(1, b=2) + parameters.Point.origin_count()
result: float = parameters.solve("m", 2.0, method=1)
extra: tuple = parameters.collect(1, 2, 3, key=4)
