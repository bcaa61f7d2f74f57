#pragma once

// The command table: one row per command, in Image1 index order. A row places
// the command's toolbar image, gives its tool tip and picture, names the
// procedure that carries it out and says which unsaved edits the dispatcher
// leaves alone before it runs. Menus and toolbars send commands through the
// same rows, so a command behaves the same from both places. The shape of a
// row is in window/Commands.h; the rows themselves, with their actions, are here.

#include "window/Commands.h"

#include <span>

// The rows in index order.
std::span<const CommandRow> commandTable();

// The row of a command.
const CommandRow& commandRow(Command command);
