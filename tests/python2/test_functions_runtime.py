"""Function objects with hand-written callers under Python 2: the texts they make are str (the
unnamed name interned), functions bind as unbound and bound methods, and binding chains through
the own dictionary of a module, a new-style class or an old-style class."""
import types
import unittest

import functions_runtime as fr


def bound(ns, name, *overloads):
    """Binds each (tag, types) in order under `name` and returns what the namespace holds."""
    for tag, param_types in overloads:
        fr.bind(ns, name, fr.make(tag, param_types), None)
    return getattr(ns, name)


class NewStyle(object):
    pass


class OldStyle:
    pass


class Texts(unittest.TestCase):
    def test_an_unbound_function_has_the_interned_unnamed_name(self):
        f = fr.make("t", (float,))
        name = "".join(["<unnamed ", "Quorl.Python function>"])  # made at run time, not interned
        self.assertEqual((f.__name__, f.func_name), (name, name))
        self.assertIs(type(f.__name__), str)
        self.assertIs(intern(name), f.__name__)
        self.assertIs(f.__class__, type(len))

    def test_names_messages_and_docstrings_are_str(self):
        m = types.ModuleType("m")
        fr.bind(m, "f", fr.make("x", (float,), names=("value",)), "Takes a value.")
        with self.assertRaises(TypeError) as caught:
            m.f("text")
        message = caught.exception.args[0]
        self.assertIs(type(message), str)
        self.assertEqual(message.split("\n")[:2], ["Python argument types in", "    m.f(str)"])
        for text in (m.f.__name__, m.f.__module__, m.f.__doc__):
            self.assertIs(type(text), str)
        self.assertIn("Takes a value.", m.f.__doc__)
        self.assertIn("value", m.f.__doc__)


class MethodBinding(unittest.TestCase):
    def test_through_the_descriptor(self):
        f = fr.make("m", (object, float))
        o = NewStyle()
        unbound = f.__get__(None, NewStyle)
        self.assertIsInstance(unbound, types.MethodType)
        self.assertEqual((unbound.im_self, unbound.im_class, unbound.im_func),
                         (None, NewStyle, f))
        method = f.__get__(o, NewStyle)
        self.assertEqual((method.im_self, method.im_func), (o, f))
        self.assertEqual(method(1.5), ("m", o, 1.5))

    def test_in_new_style_and_old_style_classes(self):
        for cls in (NewStyle, OldStyle):
            f = bound(cls, "meth_%s" % cls.__name__, ("m", (object, float)))
            function = cls.__dict__["meth_%s" % cls.__name__]
            self.assertIs(f.im_func, function, cls)
            self.assertIsNone(f.im_self)
            self.assertEqual(function.__module__, cls.__name__)
            o = cls()
            self.assertEqual(getattr(o, function.__name__)(2.5), ("m", o, 2.5))


class Chaining(unittest.TestCase):
    def test_newest_binding_first_in_every_kind_of_namespace(self):
        class New(object):
            pass

        class Old:
            pass

        for ns in (types.ModuleType("m"), New, Old):
            bound(ns, "h", ("float", (object, float)), ("text", (object, unicode)))
            head = ns.__dict__["h"]
            self.assertEqual(head(None, 1.5), ("float", None, 1.5), ns)
            self.assertEqual(head(None, u"s"), ("text", None, u"s"), ns)
            with self.assertRaises(TypeError) as caught:
                head(None, [])
            lines = str(caught.exception).split("\n")
            self.assertEqual(len(lines), 5, ns)
            self.assertIn("std::string)", lines[3])
            self.assertIn("double)", lines[4])

    def test_a_non_function_attribute_is_replaced(self):
        class Old:
            h = 5

        f = fr.make("f", (float,))
        fr.bind(Old, "h", f, None)
        self.assertIs(Old.__dict__["h"], f)
        with self.assertRaises(TypeError) as caught:
            f("s")
        self.assertEqual(str(caught.exception).count("\n    "), 2)  # its own signature only


if __name__ == "__main__":
    unittest.main()
