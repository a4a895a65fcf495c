#pragma once

#include <QLineEdit>
#include <QPointer>

class QLabel;

namespace ui {

// A line edit with its caption label on its left. The label is a sibling on the
// same parent (not a child, so it can stand outside the edit's rectangle); it
// follows the edit's position, size, visibility, enabled state and parent.
class TLabeledEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int captionWidth READ CaptionWidth WRITE SetCaptionWidth)

public:
    static constexpr int kCaptionHeight = 13;
    static constexpr int kCaptionGap = 3;  // between the caption's right edge and the edit

    explicit TLabeledEdit(QWidget* parent = nullptr);
    ~TLabeledEdit() override;

    QLabel* EditLabel() const;
    QString Caption() const;
    void SetCaption(const QString& caption);
    int CaptionWidth() const;
    void SetCaptionWidth(int width);

    void setVisible(bool visible) override;

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void PlaceLabel();

    QPointer<QLabel> label_;  // owned by the parent widget; deleted with the edit
    int captionWidth_ = 0;
};

}  // namespace ui
