#pragma once
// The program's base exception and printf-style text formatting.

#include <cstdarg>
#include <exception>
#include <string>

namespace vc {

// Base of every error the program raises: carries a message text.
class Exception : public std::exception {
public:
  explicit Exception(std::string AMensagem) : FMessage(std::move(AMensagem)) {}
  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const noexcept { return FMessage; }

private:
  std::string FMessage;
};

// A silent cancel: the windows' error handler ignores it (nothing logged, nothing shown).
class EAbort : public Exception {
public:
  using Exception::Exception;
};

// printf-style formatting into a std::string ("%s" takes a const char*).
std::string Format(const char* AFormato, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* AFormato, va_list AArgs);

// Message of any exception: Message() for ours, what() for the standard ones.
std::string ExceptionMessage(const std::exception& AErro);

} // namespace vc
