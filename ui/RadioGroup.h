#pragma once

#include <QGroupBox>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

namespace ui {

// A group box with one radio button per item, stacked top to bottom and evenly
// spaced. Unlike plain exclusive radio buttons it can show no item selected
// (ItemIndex -1). Button i is named "<group name>Item<i>".
class TRadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(QStringList items READ Items WRITE SetItems)
    Q_PROPERTY(int itemIndex READ ItemIndex WRITE SetItemIndex)

public:
    static constexpr int kButtonLeft = 8;  // the buttons' left edge inside the box

    explicit TRadioGroup(QWidget* parent = nullptr);

    QStringList Items() const;
    // Replaces the buttons; the selection stays if its index still exists.
    void SetItems(const QStringList& items);
    int ItemIndex() const;  // -1 when none is selected
    // Selects item index; -1 or any index outside the items clears the selection.
    void SetItemIndex(int index);
    QRadioButton* Button(int index) const;

signals:
    // The user picked item index (a click or the keyboard); not emitted by SetItemIndex.
    void ItemPicked(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ArrangeButtons();
    void NameButtons();

    QButtonGroup* group_;
    QList<QRadioButton*> buttons_;
};

}  // namespace ui
