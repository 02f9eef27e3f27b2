// The player's languages as the system names them, most preferred first: the desktop's
// LC_ALL, LC_MESSAGES and LANG ("ja_JP.UTF-8"), the page's navigator.languages ("ja-JP").
#pragma once

#include <string>
#include <vector>

namespace eng {

std::vector<std::string> systemLocales();

}  // namespace eng
