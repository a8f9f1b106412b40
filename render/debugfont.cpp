// Registration of the built-in debug font.
#include "render/debugfont.h"

#include "core/resource.h"

void DebugFont_Register() {
    Resource_AddNode(DEBUGFONT_NAME, nullptr, const_cast<unsigned char*>(DebugFont_Data), DEBUGFONT_SIZE,
                     RESOURCE_STATIC, nullptr);
}
