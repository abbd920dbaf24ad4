// Loading large catalogues: read, cut, collation keys, sort.
//
//   bench_lists generate N FILE   writes N realistic code-page-932 faces
//   bench_lists load FILE         loads FILE into a list; prints entries,
//                                 seconds, the peak memory it added (KiB)
//                                 and "full" when the list took no more
//   bench_lists detect FILE       decides FILE's encoding, the one pass over
//                                 its bytes that loading makes first; prints
//                                 the encoding and the best seconds of five
//   bench_lists phases FILE       prints entries and the milliseconds of each
//                                 step: read, cut, keys, sort, ties
//   bench_lists convert FILE      loads FILE (code page 932) and adds a face
//                                 that code page 932 lacks, which turns the
//                                 list into UTF-8; prints entries, seconds
//                                 of the add, and "refused" when the list in
//                                 UTF-8 could not take it

#include "files/sharedfile.h"
#include "lists/facelist.h"
#include "lists/listfile.h"
#include "lists/sortkeys.h"
#include "procstatus.h"
#include "text/collation.h"
#include "text/listencoding.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The shipped faces, each as its code-page-932 bytes.
QByteArrayList ShippedFaces() {
    QByteArrayList faces;
    for (const char* name : {"KAO1.DAT", "KAO2.DAT"}) {
        QFile file(QStringLiteral(PKSM_SHIPPED_DATA "/") + QLatin1String(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QByteArray face = line.endsWith('\r') ? line.chopped(1) : line;
            if (!face.isEmpty()) faces.append(face);
        }
    }
    return faces;
}

// The length of `text`'s first characters that reach `size` bytes: a
// code-page-932 lead byte is never parted from its trail.
qsizetype WholeCharacters(const QByteArray& text, qsizetype size) {
    qsizetype end = 0;
    while (end < text.size() && end < size) {
        const auto lead = static_cast<unsigned char>(text[end]);
        end += (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 2 : 1;
    }
    return std::min(end, text.size());
}

// Realistic faces: the shipped faces in random order, joined, and cut into
// lines as long as shipped faces are (about 13 bytes with the line end).
int Generate(long count, const char* fileName) {
    const QByteArrayList faces = ShippedFaces();
    if (faces.isEmpty()) {
        std::fprintf(stderr, "bench_lists: no shipped faces in %s\n", PKSM_SHIPPED_DATA);
        return 1;
    }
    QRandomGenerator random(20261215);
    const auto any = [&] { return faces[random.bounded(int(faces.size()))]; };
    QFile file(QString::fromLocal8Bit(fileName));
    if (!file.open(QIODevice::WriteOnly)) return 1;
    QByteArray joined, text;
    for (long i = 0; i < count; ++i) {
        while (joined.size() < 64) joined += any();
        const qsizetype length = WholeCharacters(joined, any().size());
        text += joined.first(length);
        text += "\r\n";
        joined.remove(0, length);
        if (text.size() > (1 << 20)) {
            file.write(text);
            text.clear();
        }
    }
    file.write(text);
    return 0;
}

int Load(const char* fileName) {
    pksm::FaceList list;
    list.fill("warm\r\n");  // the collator and the code-page table are built once, up front
    ResetPeak();
    const long before = StatusKiB("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    bool full = false;
    try {
        pksm::ReadListFile(list, QString::fromLocal8Bit(fileName));
    } catch (const pksm::ListFullError&) {
        full = true;  // a file beyond the limits: the entries before them are loaded
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const long peak = StatusKiB("VmHWM:");
    std::printf("%d %.3f %ld%s\n", list.count(), seconds, peak - before, full ? " full" : "");
    return 0;
}

int Detect(const char* fileName) {
    QFile file(QString::fromLocal8Bit(fileName));
    if (!file.open(QIODevice::ReadOnly)) return 1;
    const QByteArray text = file.readAll();
    double best = 1e9;
    pksm::ListEncoding encoding = pksm::ListEncoding::Cp932;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        encoding = pksm::DetectListEncoding(text);
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    std::printf("%s %.4f\n", encoding == pksm::ListEncoding::Utf8 ? "UTF-8" : "CP932", best);
    return 0;
}

}  // namespace

// Where the time of loading goes: each step timed on its own.
int Phases(const char* fileName) {
    pksm::EntryCollator collator(pksm::EntryCollator::userLocaleName());
    pksm::FaceList::sortText("warm\r\n", collator);
    QElapsedTimer timer;
    timer.start();
    // Read as the program reads a catalogue before its window shows.
    QByteArray text = pksm::ReadFileShared(QString::fromLocal8Bit(fileName),
                                           pksm::FaceList::MaxBytes, QString(), nullptr, true);
    const qint64 read = timer.nsecsElapsed();
    pksm::FaceList::Sorted cut = pksm::FaceList::cutText(std::move(text), true);
    const qint64 split = timer.nsecsElapsed() - read;
    pksm::SortPhases phases;
    pksm::SortEntries(cut.bytes, cut.entries, collator, cut.encoding, &phases);
    std::printf("%zu %.1f %.1f %.1f %.1f %.1f\n", cut.entries.size(), read / 1e6, split / 1e6,
                phases.keysNs / 1e6, phases.sortNs / 1e6, phases.tiesNs / 1e6);
    return 0;
}

// Adding a face that turns a large list into UTF-8, or is refused for it.
int Convert(const char* fileName) {
    pksm::FaceList list;
    try {
        pksm::ReadListFile(list, QString::fromLocal8Bit(fileName));
    } catch (const pksm::ListFullError&) {
    }
    const QByteArray bear = QString::fromUtf16(u"ʕ•ᴥ•ʔ").toUtf8();
    QElapsedTimer timer;
    timer.start();
    bool refused = false;
    try {
        list.insertFace(bear, pksm::ListEncoding::Utf8);
    } catch (const pksm::ListFullError&) {
        refused = true;
    }
    std::printf("%d %.3f%s\n", list.count(), timer.nsecsElapsed() / 1e9, refused ? " refused" : "");
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "generate") == 0)
        return Generate(std::atol(argv[2]), argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "load") == 0) return Load(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "detect") == 0) return Detect(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "phases") == 0) return Phases(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "convert") == 0) return Convert(argv[2]);
    std::fprintf(stderr,
                 "usage: bench_lists generate N FILE | load FILE | detect FILE | "
                 "phases FILE | convert FILE\n");
    return 2;
}
