/*
 * Implements the label. The constructor sets plain text, word wrap, top-left alignment, the
 * 12-pixel skin font and no background fill; each setter then rewrites one palette role or the
 * font.
 */
#include "controls/StaticEx.h"

#include "controls/Skin.h"

CStaticEx::CStaticEx(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFont(Skin::Font(12));
    QPalette pal = palette();
    // The text colour starts as the palette's button-text colour instead of the usual window-text
    // colour.
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ButtonText));
    setPalette(pal);
    setAutoFillBackground(false);
    setText(text);
}

void CStaticEx::SetTextColor(const QColor& colour) {
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, colour);
    setPalette(pal);
}

QColor CStaticEx::TextColor() const {
    return palette().color(QPalette::WindowText);
}

void CStaticEx::SetBkColor(const QColor& colour) {
    background_ = colour;
    QPalette pal = palette();
    // An invalid colour leaves the Window role as it was and only turns auto-fill off, which makes
    // the label transparent again; background_ still records the invalid colour.
    if (colour.isValid()) pal.setColor(QPalette::Window, colour);
    setPalette(pal);
    setAutoFillBackground(colour.isValid());
    update();
}

void CStaticEx::SetWhiteBackground() {
    SetBkColor(QColor(255, 255, 255));
}

void CStaticEx::SetTextFont(int height, int weight, const QString& face) {
    setFont(Skin::Font(height, weight, face));
}
