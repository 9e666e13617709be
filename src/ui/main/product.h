// What the about box and the "主页" menu say about the product.
#pragma once

#ifndef SMEVO_SUPPLIER_URL
#define SMEVO_SUPPLIER_URL "https://smevo.example.com/"
#endif

namespace smevo::ui {

inline constexpr const char* kProductName = "Smevo短信平台";
// The build's version (the project's, from CMake) with a leading "V".
inline constexpr const char* kProductVersion = "V" SMEVO_VERSION;
// The supplier's web address, fixed when the program is built
// (-DSMEVO_SUPPLIER_URL=...).
inline constexpr const char* kSupplierUrl = SMEVO_SUPPLIER_URL;

} // namespace smevo::ui
