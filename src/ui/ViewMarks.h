// What both text views draw over their text: a mark for each control byte,
// which no font here has a picture for, and a frame while they have the
// focus.
#pragma once

#include <QChar>
#include <QPalette>
#include <QRect>

#include <optional>

class QAbstractScrollArea;
class QPainter;

namespace qtui {

// The letter that marks the control picture `c` shows (see DecodeData):
// that of its caret notation, @ for NUL, A for 0x01, I for Tab, ? for DEL;
// none for any other character.
std::optional<QChar> ControlMarkLetter(QChar c);

// The mark of `letter` over `cell`: the letter in the base colour on the
// text colour, in the painter's font.
void DrawControlMark(QPainter& painter, const QRect& cell, QChar letter, const QPalette& palette);

// A line of the highlight colour just inside `area`'s edges.
void DrawFocusFrame(QPainter& painter, const QRect& area, const QPalette& palette);

// Repaints `view`'s text area whole whenever it gains or loses the focus,
// so that its focus frame comes and goes with it.
void RepaintOnFocusChange(QAbstractScrollArea& view);

}  // namespace qtui
