// A stand-in for the imposition script that the output drivers run through
// the scripting plug-in (request 1201): written where the drivers look for
// it, run by the real scripting plug-in, it keeps a journal of the commands
// it gets in the scripting plug-in's script result value, answers the
// adjust-settings command as the test says and imposes each file through
// the PDF tools with the template its JSON names. Also: template PDFs that
// the PDF tools impose with.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/Host.h"

namespace test_support {

// Writes "ZPX PDF Dizerir.jsxbin" under root/Plug-Ins/Tarnell/Options/VDP
// (root: the folder of the host's application package). onAdjust is
// JavaScript run on the parsed JSON `d` of "kPDFAdjustSettings" before it is
// answered, e.g. "d.Result = -1;". Each file to impose is imposed next to
// itself as NAME-imposed.pdf, which the answer names.
std::filesystem::path WriteDizerirScript(const std::filesystem::path& root, const std::string& onAdjust);

// The journal: one line "Command<TAB>PDFImpositionTemplatePath" per run.
std::string DizerirJournal(const Host& host);

// A template PDF of one sheet of width x height points carrying the PDF
// tools' template JSON with one imposition frame per {left, top, right,
// bottom} (top-down points).
bool WriteImpositionTemplate(const std::filesystem::path& pdf, int width, int height,
                             const std::vector<std::array<int, 4>>& frames);

}  // namespace test_support
