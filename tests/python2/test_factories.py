"""Factory constructors under Python 2: init(factory) with T, T*, unique_ptr and shared_ptr
results; std::string takes str (not unicode), and int and long are both integers."""
import gc
import unittest

import factories as f


class Factories(unittest.TestCase):
    def tearDown(self):
        gc.collect()
        self.assertEqual(f.live(), 0)

    def test_each_factory_builds_the_instance(self):
        cases = [
            ((3,), {}, (3, 0.0, "value")),
            ((3L,), {}, (3, 0.0, "value")),
            ((), {"n": 4}, (4, 0.0, "value")),
            (("abcd",), {}, (4, 2.0, "unique")),
            ((3, "identity"), {}, (3, 1.0, "pointer")),
            ((2.5, 2), {}, (2, 2.5, "shared")),
            ((), {"fill": 1.25, "n": 5L}, (5, 1.25, "shared")),
            ((2, 5.0), {}, (2, 5.0, "value")),
            ((2, 5), {}, (2, 5.0, "value")),
        ]
        for args, kwargs, expected in cases:
            m = f.Matrix(*args, **kwargs)
            self.assertEqual((m.size, m.fill, m.origin), expected, (args, kwargs))
            self.assertIs(type(m.origin), str)
            del m

    def test_python_subclass_calls_the_factory_through_super_and_unbound_init(self):
        class Sub(f.Matrix):
            def __init__(self, n):
                super(Sub, self).__init__(n)
                self.extra = "python"

        class Old(f.Matrix):
            def __init__(self, text):
                f.Matrix.__init__(self, text)   # the unbound method, as 2.7 code often calls it

        s = Sub(5)
        self.assertEqual((type(s), s.size, s.origin, s.extra), (Sub, 5, "value", "python"))
        o = Old("xyz")
        self.assertEqual((o.size, o.origin), (3, "unique"))
        del s, o

    def test_unique_ptr_result_becomes_the_shared_ptr_holder(self):
        self.assertEqual(f.Shared(7).value, 7)

    def test_refusals(self):
        self.assertRaisesRegexp(TypeError, "did not match", f.Matrix, [1])
        # No std::string from unicode in the Python 2 build: no factory matches.
        self.assertRaisesRegexp(TypeError, "did not match", f.Matrix, u"abcd")
        # The unbound method refuses another self itself; its function refuses it too.
        init = f.Matrix.__init__
        self.assertEqual(init.im_class, f.Matrix)
        self.assertRaisesRegexp(TypeError, "must be called with Matrix instance", init, object(), 3)
        self.assertRaisesRegexp(TypeError, "needs an instance of it as self", init.im_func,
                                object(), 3)

    def test_docstring_shows_every_constructor(self):
        doc = f.Matrix.__init__.__doc__
        self.assertIs(type(doc), str)
        for part in ("(int)n)", "From text.", "(float)fill, (int)n)"):
            self.assertIn(part, doc)


if __name__ == "__main__":
    unittest.main()
