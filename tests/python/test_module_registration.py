"""What a module body registers: submodules, __file__ while it runs, taken names refused."""
# Python 3 only: it reads the import system's __spec__ and runs imports in subprocesses.
# needs: python3
import os
import subprocess
import sys

import pytest

import module_registration as m


def test_submodules_are_attributes_and_importable():
    assert m.geometry.__name__ == "module_registration.geometry"
    assert m.geometry.__doc__ == "Plane figures."
    assert m.geometry.area(2.0, 3.5) == 7.0
    assert m.geometry.solids.__doc__ is None and m.geometry.solids.twice(4) == 8
    import module_registration.geometry.solids as solids
    from module_registration.geometry import area
    assert solids is m.geometry.solids and area is m.geometry.area
    assert sys.modules["module_registration.geometry"] is m.geometry


def test_the_body_sees_the_file_it_was_loaded_from():
    assert m.file_seen_by_body == m.__file__
    assert os.path.samefile(m.file_seen_by_body, m.__spec__.origin)


def test_one_function_name_registered_twice_is_overloaded():
    assert (m.twice(3), m.twice("ab")) == (6, "abab")


@pytest.mark.parametrize("case, error", [
    ("function_over_class", "RuntimeError: Quorl.Python - cannot register the function 'point' "
                            "as module_registration.point: that name is already taken by "
                            "<class 'module_registration.point'>"),
    ("function_over_exception", "cannot register the function 'LoadError' as "
                                "module_registration.LoadError: that name is already taken by "
                                "<class 'module_registration.LoadError'>"),
    ("function_over_value", "cannot register the function 'answer' as "
                            "module_registration.answer: that name is already taken by 42"),
    ("exception_over_function", "RuntimeError: Quorl.Python - cannot register the exception "
                                "'twice' as module_registration.twice"),
    ("enumeration_over_function", "RuntimeError: Quorl.Python - cannot register the enumeration "
                                  "'twice' as module_registration.twice"),
    ("submodule_over_function", "RuntimeError: Quorl.Python - cannot register the submodule "
                                "'twice' as module_registration.twice"),
    ("submodule_twice", "cannot register the submodule 'geometry' as "
                        "module_registration.geometry: that name is already taken by <module "
                        "'module_registration.geometry'>"),
    ("submodule_dotted", "ValueError: def_submodule(\"a.b\"): the name of a submodule is one "
                         "nonempty component, without dots"),
    ("submodule_in_class", "TypeError: def_submodule(\"inner\"): submodules are made in a "
                           "module, not in <class 'module_registration.point'>"),
])
def test_a_second_registration_of_a_taken_name_fails_the_import(case, error):
    env = dict(os.environ, QUORL_TEST_REFUSE=case)
    run = subprocess.run([sys.executable, "-c", "import module_registration"], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True,
                         timeout=60)
    assert run.returncode == 1, run.stderr
    assert error in run.stderr
    assert "Traceback" in run.stderr and "Fatal" not in run.stderr
