// DLPack both ways: array parameters view the tensors of objects with __dlpack__, and the memory
// owners behind array results export their memory as DLPack capsules.
#include <quorl/python/buffer.hpp>
#include <quorl/python/dlpack.hpp>
#include <quorl/python/errors.hpp>
#include <quorl/python/handle.hpp>

#include "buffer_internal.hpp"
#include "capi.hpp"

#include <new>
#include <vector>

namespace quorl::python::detail {

namespace {

using namespace dlpack;

char const *const consumable_name = "dltensor";
char const *const used_name = "used_dltensor";

// The buffer format of a DLPack element type; null for those without one (bfloat16, lanes).
char const *format_of(DLDataType t) {
    if (t.lanes != 1)
        return nullptr;
    switch (t.code) {
    case kDLInt:
        return t.bits == 8    ? "b"
               : t.bits == 16 ? "h"
               : t.bits == 32 ? "i"
               : t.bits == 64 ? "q"
                              : nullptr;
    case kDLUInt:
        return t.bits == 8    ? "B"
               : t.bits == 16 ? "H"
               : t.bits == 32 ? "I"
               : t.bits == 64 ? "Q"
                              : nullptr;
    case kDLFloat:
        return t.bits == 16 ? "e" : t.bits == 32 ? "f" : t.bits == 64 ? "d" : nullptr;
    case kDLComplex:
        return t.bits == 64 ? "Zf" : t.bits == 128 ? "Zd" : nullptr;
    case kDLBool:
        return t.bits == 8 ? "?" : nullptr;
    default:
        return nullptr;
    }
}

char const *device_name(long type) {
    switch (type) {
    case kDLCUDA:
        return "CUDA";
    case kDLCUDAHost:
        return "CUDA host";
    case kDLOpenCL:
        return "OpenCL";
    case kDLVulkan:
        return "Vulkan";
    case kDLMetal:
        return "Metal";
    case kDLROCM:
        return "ROCm";
    case kDLCUDAManaged:
        return "CUDA managed";
    case kDLOneAPI:
        return "oneAPI";
    default:
        return "not the CPU";
    }
}

// A consumed capsule's destructor: the tensor is ours to release.
void release_used(PyObject *capsule) {
    auto *managed = static_cast<DLManagedTensor *>(PyCapsule_GetPointer(capsule, used_name));
    if (!managed) {
        PyErr_Clear();
        return;
    }
    if (managed->deleter)
        managed->deleter(managed);
}

// What a capsule made here owns: the tensor with its extents and strides, and the memory owner.
struct exported_tensor {
    DLManagedTensor managed;
    std::vector<std::int64_t> dims; // ndim extents, then ndim strides in elements
    PyObject *owner;
};

// Called by the consumer, from any thread, when it is done with the tensor.
void delete_exported(DLManagedTensor *managed) {
    auto *e = static_cast<exported_tensor *>(managed->manager_ctx);
    PyGILState_STATE state = PyGILState_Ensure();
    Py_DECREF(e->owner);
    PyGILState_Release(state);
    delete e;
}

// An unconsumed capsule's destructor: nobody took the tensor, so it is released here.
void release_unconsumed(PyObject *capsule) {
    if (!PyCapsule_IsValid(capsule, consumable_name))
        return; // consumed: the consumer calls the deleter
    auto *managed = static_cast<DLManagedTensor *>(PyCapsule_GetPointer(capsule, consumable_name));
    if (managed && managed->deleter)
        managed->deleter(managed);
}

bool dlpack_type_of(char const *format, Py_ssize_t itemsize, DLDataType &out) {
    char kind = 0;
    if (!element_of(format, itemsize, kind))
        return false;
    std::uint8_t code;
    switch (kind) {
    case 'i':
        code = kDLInt;
        break;
    case 'u':
    case 'c':
        code = kDLUInt;
        break;
    case 'f':
        code = kDLFloat;
        break;
    case 'z':
        code = kDLComplex;
        break;
    case 'b':
        code = kDLBool;
        break;
    default:
        return false;
    }
    out = {code, static_cast<std::uint8_t>(itemsize * 8), 1};
    return true;
}

} // namespace

PyObject *memory_from_dlpack(PyObject *source) noexcept {
    if (!PyObject_HasAttrString(source, "__dlpack__"))
        return nullptr;
    // The device first: memory elsewhere is refused before any tensor is made for us.
    handle<> device(python::allow_null(PyObject_CallMethod(source, "__dlpack_device__", nullptr)));
    if (!device)
        return nullptr;
    long type = -1, id = -1;
    if (PyTuple_Check(device.get()) && PyTuple_GET_SIZE(device.get()) == 2) {
        type = PyLong_AsLong(PyTuple_GET_ITEM(device.get(), 0));
        id = PyLong_AsLong(PyTuple_GET_ITEM(device.get(), 1));
    }
    if (PyErr_Occurred())
        return nullptr;
    if (type != kDLCPU) {
        PyErr_Format(PyExc_BufferError,
                     "array parameters view CPU memory only: this %.200s is on DLPack device type "
                     "%ld (%s), device %ld",
                     Py_TYPE(source)->tp_name, type, device_name(type), id);
        return nullptr;
    }
    handle<> capsule(python::allow_null(PyObject_CallMethod(source, "__dlpack__", nullptr)));
    if (!capsule)
        return nullptr;
    auto *managed =
        static_cast<DLManagedTensor *>(PyCapsule_GetPointer(capsule.get(), consumable_name));
    if (!managed)
        return nullptr;
    // Consumed: the capsule now releases the tensor when the memory owner lets it go.
    if (PyCapsule_SetName(capsule.get(), used_name) < 0 ||
        PyCapsule_SetDestructor(capsule.get(), &release_used) < 0)
        return nullptr;
    DLTensor const &t = managed->dl_tensor;
    char const *format = format_of(t.dtype);
    if (t.device.device_type != kDLCPU) {
        PyErr_SetString(PyExc_BufferError,
                        "array parameters view CPU memory only: the DLPack tensor is elsewhere");
        return nullptr;
    }
    if (!format || t.ndim < 0)
        return nullptr; // no buffer format: refused like a buffer of another type
    Py_ssize_t const itemsize = t.dtype.bits / 8;
    try {
        std::vector<Py_ssize_t> shape(t.shape, t.shape + t.ndim), strides;
        if (t.strides)
            for (std::int32_t i = 0; i < t.ndim; ++i)
                strides.push_back(
                    saturated_product(static_cast<Py_ssize_t>(t.strides[i]), itemsize));
        return array_memory_new(static_cast<char *>(t.data) + t.byte_offset, itemsize, format,
                                t.ndim, shape.data(), t.strides ? strides.data() : nullptr, false,
                                capsule.get(), nullptr, nullptr);
    } catch (error_already_set const &) {
        return nullptr;
    } catch (std::bad_alloc const &) {
        PyErr_NoMemory();
        return nullptr;
    }
}

PyObject *dlpack_capsule(PyObject *owner, Py_buffer const &layout) noexcept {
    if (layout.readonly) {
        PyErr_SetString(PyExc_BufferError,
                        "read-only memory cannot be exported through DLPack, which has no "
                        "read-only mark");
        return nullptr;
    }
    DLDataType type{};
    if (!dlpack_type_of(layout.format, layout.itemsize, type)) {
        PyErr_Format(PyExc_BufferError, "format '%s' has no DLPack element type",
                     layout.format ? layout.format : "B");
        return nullptr;
    }
    auto *e = new (std::nothrow) exported_tensor{};
    if (!e) {
        PyErr_NoMemory();
        return nullptr;
    }
    try {
        e->dims.resize(2 * static_cast<std::size_t>(layout.ndim));
    } catch (std::bad_alloc const &) {
        delete e;
        PyErr_NoMemory();
        return nullptr;
    }
    for (int i = 0; i < layout.ndim; ++i) {
        if (layout.strides[i] % layout.itemsize != 0) {
            delete e;
            PyErr_SetString(PyExc_BufferError,
                            "strides that are not whole items cannot be exported through DLPack");
            return nullptr;
        }
        e->dims[i] = layout.shape[i];
        e->dims[layout.ndim + i] = layout.strides[i] / layout.itemsize;
    }
    e->owner = Py_NewRef(owner);
    e->managed.manager_ctx = e;
    e->managed.deleter = &delete_exported;
    e->managed.dl_tensor = {layout.buf, {kDLCPU, 0},    layout.ndim,
                            type,       e->dims.data(), e->dims.data() + layout.ndim,
                            0};
    PyObject *capsule = PyCapsule_New(&e->managed, consumable_name, &release_unconsumed);
    if (!capsule)
        delete_exported(&e->managed);
    return capsule;
}

} // namespace quorl::python::detail
