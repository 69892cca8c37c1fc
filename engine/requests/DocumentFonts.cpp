// Document fonts for a driver's job (see DocumentFonts.h).
#include "engine/requests/DocumentFonts.h"

int16 CopyDocumentFontsToTemp(const UIDRef*, int16 status)
{
    // First form: the fonts folder copy is not built yet; nothing is copied.
    return status;
}
