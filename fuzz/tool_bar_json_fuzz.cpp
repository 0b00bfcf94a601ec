// Fuzz target of the main window's reader of the mirror tool bar's state
// (a JSON text the projection client hands the window): the input is the
// text, read as it came and as the window gets it (up to an inner zero
// byte, through a standard string). No window opens.
//
// Checked: a text that names no button gives no "isValid", and reading the
// same text twice gives the same answer.
#include <string>

#include <QString>

#include "fuzz_common.h"
#include "tool_bar_status.h"

namespace {

void ReadTwice(const QString &text)
{
    const ToolBarButtonStatus first = ReadToolBarStatus(text);
    const ToolBarButtonStatus again = ReadToolBarStatus(text);
    if ((first.button == ToolBarButtonStatus::None && first.valid != 0) || first.button != again.button ||
        first.valid != again.valid) {
        __builtin_trap();
    }
}

}  // namespace

NUVI_FUZZ_INITIALIZE_WITH_SET_UP()

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string bytes;
    if (!nuvi::fuzz::InputText(data, size, &bytes)) {
        return 0;
    }
    ReadTwice(QString::fromStdString(bytes));
    ReadTwice(QString::fromUtf8(bytes.c_str()));
    return 0;
}
