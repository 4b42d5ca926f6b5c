#include "AppText.h"

using namespace Qt::StringLiterals;

namespace AppText {

} // namespace AppText
