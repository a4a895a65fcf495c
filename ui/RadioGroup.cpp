#include "ui/RadioGroup.h"

#include <QButtonGroup>
#include <QEvent>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>

namespace ui {

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent), group_(new QButtonGroup(this))
{
    group_->setExclusive(true);
    connect(group_, &QButtonGroup::idClicked, this, &TRadioGroup::ItemPicked);
    connect(this, &QObject::objectNameChanged, this, &TRadioGroup::NameButtons);
}

QStringList TRadioGroup::Items() const
{
    QStringList items;
    for (const QRadioButton* button : buttons_)
        items << button->text();
    return items;
}

void TRadioGroup::SetItems(const QStringList& items)
{
    const int selected = ItemIndex();
    if (items.size() == buttons_.size()) {  // new texts (a translation): the buttons stay
        for (int i = 0; i < items.size(); ++i)
            buttons_[i]->setText(items[i]);
        ArrangeButtons();
        return;
    }
    setFocusProxy(nullptr);
    qDeleteAll(buttons_);
    buttons_.clear();
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        group_->addButton(button, i);
        buttons_ << button;
        if (isVisible())
            button->show();
    }
    // The box stands for its buttons in the tab order, like a compound widget: the
    // buttons follow it in the focus chain and it hands focus to the first one, so
    // QWidget::setTabOrder (and the form's tab stops) moves the group as one.
    setFocusPolicy(buttons_.isEmpty() ? Qt::NoFocus : Qt::TabFocus);
    QWidget* previous = this;
    for (QRadioButton* button : buttons_) {
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
    if (!buttons_.isEmpty())
        setFocusProxy(buttons_.first());
    NameButtons();
    ArrangeButtons();
    SetItemIndex(selected);
}

int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TRadioGroup::SetItemIndex(int index)
{
    if (index >= 0 && index < buttons_.size()) {
        buttons_[index]->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; lift that for the clearing.
    group_->setExclusive(false);
    for (QRadioButton* button : buttons_)
        button->setChecked(false);
    group_->setExclusive(true);
}

QRadioButton* TRadioGroup::Button(int index) const
{
    return index >= 0 && index < buttons_.size() ? buttons_[index] : nullptr;
}

void TRadioGroup::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    ArrangeButtons();
}

void TRadioGroup::changeEvent(QEvent* event)
{
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        ArrangeButtons();
}

// One column inside the frame: the height is shared out evenly and the spare
// pixels split above and below; the buttons start 8 pixels in from the left.
void TRadioGroup::ArrangeButtons()
{
    if (buttons_.isEmpty())
        return;
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const QRect inside = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, this);
    const int count = static_cast<int>(buttons_.size());
    const int room = qMax(0, inside.height());
    const int buttonHeight = room / count;
    const int top = inside.top() + (room % count) / 2;
    const int left = kButtonLeft;
    const int width = qMax(0, inside.right() + 1 - left);
    for (int i = 0; i < count; ++i)
        buttons_[i]->setGeometry(left, top + i * buttonHeight, width, buttonHeight);
}

void TRadioGroup::NameButtons()
{
    for (int i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setObjectName(objectName() + QStringLiteral("Item") + QString::number(i));
}

}  // namespace ui
