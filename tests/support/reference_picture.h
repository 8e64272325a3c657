// The committed reference pictures of the screen tests and the one way a snapshot is held against
// its reference. A test folder keeps its pictures in tests/FOLDER/reference/ (LUMAREX_REFERENCE_DIR,
// set for each test program).
#pragma once

#include <cairo.h>

#include <memory>
#include <string>

// Inside a test: fails unless the snapshot matches the picture at `path`. Text may rasterise a
// little differently with another FreeType or font build, so up to 1 % of the pixels may differ a
// lot and the rest a little. On a mismatch the actual picture is kept in a temporary folder and
// named in the failure. With LUMAREX_UPDATE_REFERENCE=1 the snapshot becomes the picture instead
// and the test is marked skipped, so a rewritten reference never passes for a compared one.
void expectMatchesPicture(const std::shared_ptr<cairo_surface_t>& actual, const std::string& path);

// The test program's own folder of pictures (the helper's library is built without one).
#ifdef LUMAREX_REFERENCE_DIR
inline std::string referencePicturePath(const std::string& name)
{
    return std::string(LUMAREX_REFERENCE_DIR) + "/" + name;
}

inline void expectMatchesReference(const std::shared_ptr<cairo_surface_t>& actual, const std::string& name)
{
    expectMatchesPicture(actual, referencePicturePath(name));
}
#endif
