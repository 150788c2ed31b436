"""Imports the example module and prints what its body computed."""
import geometry

print(geometry.__doc__)
print("diagonal of a 3 x 4 rectangle:", geometry.diagonal_3_4)
print("shapes:", ", ".join(geometry.shapes), f"({geometry.shape_count})")
