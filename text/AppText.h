#pragma once

#include <QString>

/// What the window and the command line say: captions, accessible names, the command
/// line's refusals and the check reports' labels.
namespace AppText {

} // namespace AppText
