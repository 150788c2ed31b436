// Names the runtime exports under their documented owners: programs and modules built against
// the headers link to these symbols, so they must be defined where the headers declare them.
#include "test_support.hpp"

#include <dlfcn.h>

namespace {
void *runtime_symbol(char const *mangled) {
    return dlsym(RTLD_DEFAULT, mangled);
}
} // namespace

TEST(ExportedNames, ArrayModuleSelectionBelongsToNumericArray) {
    // numeric::array::set_module_and_type(char const*, char const*) and
    // numeric::array::get_module_name(), static members of numeric::array itself.
    EXPECT_NE(runtime_symbol("_ZN5quorl6python7numeric5array19set_module_and_typeEPKcS4_"),
              nullptr);
    EXPECT_NE(runtime_symbol("_ZN5quorl6python7numeric5array15get_module_nameB5cxx11Ev"), nullptr);
    EXPECT_EQ(
        runtime_symbol("_ZN5quorl6python7numeric3aux10array_base19set_module_and_typeEPKcS5_"),
        nullptr);
}
