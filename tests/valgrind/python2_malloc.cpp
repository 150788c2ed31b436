// Preloaded into a Python 2.7 process run under valgrind: the interpreter's object allocator
// becomes the C library's, as PYTHONMALLOC=malloc makes it from 3.6 on. 2.7 has no such switch,
// and its small-object allocator hands freed objects back to its own pools, where valgrind can
// see neither a read of a freed object nor a leak. The interpreter calls these three functions
// through its procedure linkage table, so these definitions replace its own.
#include <cstddef>
#include <cstdlib>

extern "C" {

__attribute__((visibility("default"))) void *PyObject_Malloc(std::size_t n) {
    // As the interpreter's own: a request for nothing still gives a distinct pointer.
    return std::malloc(n ? n : 1);
}

__attribute__((visibility("default"))) void *PyObject_Realloc(void *p, std::size_t n) {
    return std::realloc(p, n ? n : 1);
}

__attribute__((visibility("default"))) void PyObject_Free(void *p) {
    std::free(p);
}
}
