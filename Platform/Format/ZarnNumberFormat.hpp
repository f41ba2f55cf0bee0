#pragma once

#include <cstdarg>
#include <string>

// Numbers in the C style, a point as the decimal separator whatever the
// user's locale. {fmt} never consults the locale unless asked with 'L', so
// plain fmt::format("{:.1f}", value) is as good where it reads better.
namespace ZarnNumberFormat {

// As printf's "%.<decimals>f" in the C locale ("inf", "nan" for non-finite values).
std::string fixed(double value, int decimals);

// printf in the C locale, for texts given as printf formats ("%+.1f dB").
std::string cFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string cFormatList(const char* format, std::va_list arguments);

} // namespace ZarnNumberFormat
