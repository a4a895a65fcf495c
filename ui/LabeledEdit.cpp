/*
 * A line edit that brings its own caption, a label placed to its left. The label is a sibling of
 * the edit, not its child, so the edit has to pass on its moves, visibility, enabled state and
 * changes of parent, and PlaceLabel sets the position anew after each change of geometry.
 */
#include "ui/LabeledEdit.h"

#include <QEvent>
#include <QLabel>

namespace ui {

TLabeledEdit::TLabeledEdit(QWidget* parent) : QLineEdit(parent), label_(new QLabel(parent))
{
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The label's name follows the edit's: an edit named "Speed" has a label "SpeedLabel".
    connect(this, &QObject::objectNameChanged, label_,
            [this](const QString& name) { label_->setObjectName(name + QStringLiteral("Label")); });
    PlaceLabel();
}

// The shared parent may have deleted the label first; label_ is then null, and deleting null does
// nothing.
TLabeledEdit::~TLabeledEdit() { delete label_.data(); }

QLabel* TLabeledEdit::EditLabel() const { return label_.data(); }

QString TLabeledEdit::Caption() const { return label_ ? label_->text() : QString(); }

void TLabeledEdit::SetCaption(const QString& caption)
{
    if (label_)
        label_->setText(caption);
}

int TLabeledEdit::CaptionWidth() const { return captionWidth_; }

void TLabeledEdit::SetCaptionWidth(int width)
{
    captionWidth_ = qMax(0, width);
    PlaceLabel();
}

// Explicit show and hide; a parent's show and hide reach the label by itself.
void TLabeledEdit::setVisible(bool visible)
{
    QLineEdit::setVisible(visible);
    // Without a parent the label would open as a window of its own.
    if (label_ && label_->parentWidget())
        label_->setVisible(visible);
}

void TLabeledEdit::moveEvent(QMoveEvent* event)
{
    QLineEdit::moveEvent(event);
    PlaceLabel();
}

void TLabeledEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    PlaceLabel();
}

void TLabeledEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (!label_)
        return;
    if (event->type() == QEvent::EnabledChange) {
        label_->setEnabled(isEnabled());
    } else if (event->type() == QEvent::ParentChange && label_->parentWidget() != parentWidget()) {
        label_->setParent(parentWidget());  // hides the label
        if (parentWidget() && !isHidden())
            label_->show();
        PlaceLabel();
    }
}

// Right edge kCaptionGap pixels left of the edit, centred on it vertically.
void TLabeledEdit::PlaceLabel()
{
    if (!label_)
        return;
    // An edit 24 high with a caption 16 high puts the label (24 - 16) / 2 = 4 pixels below the
    // edit's top.
    const QRect edit = geometry();
    label_->setGeometry(edit.left() - kCaptionGap - captionWidth_, edit.top() + (edit.height() - kCaptionHeight) / 2,
                        captionWidth_, kCaptionHeight);
}

}  // namespace ui
