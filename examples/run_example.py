"""Imports the example module and shows what it exposes."""
import geometry

print("add(2) =", geometry.add(2), "  add(2, b=5) =", geometry.add(2, b=5))
print(geometry.greet("world"))
p = geometry.Point(3, 4) + geometry.Point(0, 0)
print(p, "norm", p.norm())
p.x = 6
print("after p.x = 6:", p, "norm", round(p.norm(), 3))
print("colors:", geometry.red, repr(geometry.Color.blue), int(geometry.green))
try:
    geometry.add("x")
except TypeError as e:  # Quorl.Python.ArgumentError, a TypeError
    print(f"{type(e).__name__}:")
    print(e)
print()
print(geometry.add.__doc__)
