#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "ui/main/preview/windows/PictureLoader.h"

// How a picture control decodes: LoadPictureFromMemory's interface.
using PictureLoadFunction = std::function<int(const uint8_t* data, uint32_t size, std::wstring extension,
                                              QSize decodeHint, LoadedPicture& picture)>;

// Replaces how picture controls decode from the next load on (tests hold a decode on a latch);
// returns the one before. An empty function gives LoadPictureFromMemory back.
PictureLoadFunction SetPictureLoadFunction(PictureLoadFunction load);

// The picture control of the picture preview: decodes the picture on a preview thread, keeps it and
// shows it fitted to the control (never enlarged), upright and centred on a grey field inside a dark
// frame; while it decodes, the field says that the file is loading. A resize refits from the kept
// picture without decoding again.
class CMyBitmap : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kLoading = 1;
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

    explicit CMyBitmap(QWidget* parent = nullptr);

    // -1 extension not a picture's, -2 no data: at once. Otherwise kLoading: the picture decodes on a
    // preview thread and Loaded tells the result on the window thread: 0 shown, -2 not decoded, -3
    // too large to decode within the preview's memory (the control then says so). A newer load
    // replaces one still decoding, whose result is dropped. owner holds the data for the decoding
    // thread; without it (or when the data is not in it) the thread gets a copy.
    int LoadFromMemory(const uint8_t* data, uint32_t size, const std::wstring& extension, Bytes owner = {});
    void UpdateDisplayBitmap();

    bool IsLoading() const { return m_loading; }
    const LoadedPicture& Picture() const { return m_picture; }
    const QImage& DisplayBitmap() const { return m_display; }
    bool SaysTooLarge() const { return m_tooLarge; }

signals:
    void Loaded(int result);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnDecoded(uint64_t ticket, int result, LoadedPicture picture);

    LoadedPicture m_picture;
    QImage m_display;
    bool m_tooLarge = false;
    bool m_loading = false;
    uint64_t m_ticket = 0; // of the newest load: only its result is taken
};
