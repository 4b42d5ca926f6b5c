#pragma once

#include <QGroupBox>

/// A frame drawn the classic Windows way: an etched box whose caption sits on its top
/// line, in every style. Styles such as Fusion put the caption above the box instead,
/// which pushes the box down onto controls placed by fixed coordinates.
///
/// contentsRect() is the area inside the box and below the caption.
class Frame : public QGroupBox
{
    Q_OBJECT

public:
    explicit Frame(const QString &title, QWidget *parent = nullptr);
    explicit Frame(QWidget *parent = nullptr)
        : Frame(QString(), parent)
    {
    }
    ~Frame() override = default;

    /// The size the caption needs, box included.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QRect captionRect() const;
    void applyMargins();
};
