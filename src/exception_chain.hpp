// What a call boundary asks of the exception handler chain before running it.
#pragma once

namespace quorl::python::detail {

// Whether every node of the handler chain passes error_already_set on untouched (translators of
// other C++ types): a call boundary may then report a Python error at once, without throwing it
// again through the chain.
bool chain_passes_python_errors() noexcept;

// Reports a caught error_already_set as the chain's end would: the pending Python exception, or
// a RuntimeError saying that none was pending.
void report_python_error() noexcept;

} // namespace quorl::python::detail
