#pragma once

#include <QImage>
#include <QWidget>

#include "ui/main/preview/windows/PictureLoader.h"

// The picture control of the picture preview: keeps the decoded picture and shows it fitted to the
// control (never enlarged), upright and centred on a grey field inside a dark frame. A resize refits
// from the kept picture without decoding again.
class CMyBitmap : public QWidget
{
    Q_OBJECT

public:
    explicit CMyBitmap(QWidget* parent = nullptr);

    // 0 shown, -1 extension not a picture's, -2 not decoded, -3 too large to decode within the
    // preview's memory (the control then says so).
    int LoadFromMemory(const uint8_t* data, uint32_t size, const std::wstring& extension);
    void UpdateDisplayBitmap();

    const LoadedPicture& Picture() const { return m_picture; }
    const QImage& DisplayBitmap() const { return m_display; }
    bool SaysTooLarge() const { return m_tooLarge; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    LoadedPicture m_picture;
    QImage m_display;
    bool m_tooLarge = false;
};
