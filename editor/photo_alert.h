#pragma once

#include <string>

// Tells the user that a photo cannot be edited, with the reason (a string-table key).
void showPhotoCannotOpenAlert(const std::string& reason);
