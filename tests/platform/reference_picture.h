// The committed reference pictures of the screen tests (tests/platform/reference/NAME.png) and the
// one way a snapshot is held against its reference.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>

std::string referencePicturePath(const std::string& name);

// Inside a test: fails unless the snapshot matches its reference. Text may rasterise a little
// differently with another FreeType or font build, so up to 1 % of the pixels may differ a lot and
// the rest a little. On a mismatch the actual picture is kept in a temporary folder and named in the
// failure. With LUMAREX_UPDATE_REFERENCE=1 the snapshot becomes the reference instead and the test is
// marked skipped, so a rewritten reference never passes for a compared one.
void expectMatchesReference(const std::shared_ptr<cairo_surface_t>& actual, const std::string& name);
