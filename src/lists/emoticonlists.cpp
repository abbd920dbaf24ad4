#include "lists/emoticonlists.h"

#include "files/filereasons.h"
#include "lists/keptorder.h"
#include "lists/listfile.h"
#include "lists/listprefetch.h"

#include <QFileInfo>

#include <cerrno>

#include <optional>

namespace pksm {

FaceList* EmoticonLists::listOf(Category category) {
    for (const ListFile& row : AllLists())
        if (row.category == category) return &(this->*row.list);
    return nullptr;
}

namespace {

// A file is named in messages by its bare name where it is the folder's own,
// and by its whole path where it is the user's copy.
QString ShownName(const QString& path, const QString& bareName) {
    return QFileInfo(path).absolutePath() == QFileInfo(bareName).absolutePath() ? bareName : path;
}

}  // namespace

std::span<const EmoticonLists::ListFile> EmoticonLists::AllLists() {
    static const ListFile lists[] = {
        {Category::FacesOnly, &EmoticonLists::FacesOnly, FacesOnlyFile},
        {Category::FacesWithText, &EmoticonLists::FacesWithText, FacesWithTextFile},
        {Category::Favourites, &EmoticonLists::Favourites, FavouritesFile},
    };
    return lists;
}

std::span<const EmoticonLists::ListFile> EmoticonLists::Catalogues() {
    return AllLists().first(AllLists().size() - 1);
}

QString EmoticonLists::CataloguePath(const QString& fileName) {
    return PlaceOfFile(fileName, UserFolderKind::Data).read;
}

QString EmoticonLists::favouritesPath() { return QFileInfo(FavouritesFile).absoluteFilePath(); }

FilePlace EmoticonLists::favouritesPlace() {
    const QString path = favouritesPath();
    auto place = m_places.constFind(path);
    if (place == m_places.cend())
        place = m_places.insert(path, PlaceOfFile(path, UserFolderKind::Data));
    return *place;
}

std::vector<Exception> EmoticonLists::LoadAllLists() {
    std::vector<Exception> errors;
    try {
        // The catalogues may have been read ahead while the program started;
        // the first one that cannot be read ends this step.
        for (const ListFile& catalogue : Catalogues())
            ReadPrefetchedListFile(this->*catalogue.list, CataloguePath(catalogue.fileName));
    } catch (const std::exception& error) {
        errors.push_back(ProgramError(error));
    }

    m_places.clear();
    const FilePlace place = favouritesPlace();
    m_favouritesPath = favouritesPath();
    m_favouritesStamp.reset();
    m_partlyReadSource.reset();
    m_unsaved.clear();
    // Read from the file the user's copy is to stand in for: that copy is
    // made only from all of it.
    const bool standIn = place.read != place.write;
    const QString readName = ShownName(place.read, FavouritesFile);
    try {
        ListOrigin origin{QFileInfo(place.read).absoluteFilePath(), {}};
        QByteArray text = ReadFileShared(place.read, FaceList::MaxBytes, QString(), &origin.stamp);
        if (standIn && text.contains('\0'))
            m_partlyReadSource = CannotCreateError(readName, UnreadRestError);
        // Sorted on another core like the catalogues; every use waits for it.
        Favourites.fillLater(std::move(text), &origin);
        m_favouritesStamp = origin.stamp;
    } catch (const ListFullError&) {
        // Too long to be read whole: shown, and never overwritten with the
        // part that was read (the first save reads it again and fails too).
        errors.push_back(ListFullError(readName));
        if (standIn) m_partlyReadSource = errors.back();
    } catch (const std::exception&) {
        // A missing file is made empty where the folder can be written; the
        // user's own copy is made by the first change.
        if (!ExistsOrIsLink(place.read) && place.write == m_favouritesPath) {
            try {
                m_favouritesStamp = CreateEmptyFile(place.write, FavouritesFile);
            } catch (const Exception& error) {
                errors.push_back(error);
            }
        }
    }
    return errors;
}

void EmoticonLists::startSorting() {
    for (const ListFile& row : AllLists()) (this->*row.list).startSorting();
}

void EmoticonLists::AddFavourite(Category category) {
    FaceList* source = category == Category::Favourites ? nullptr : listOf(category);
    if (source)
        AddFavourite(CurrentEntry(*source), source->encoding());
    else
        SaveUnsavedFavourites();
}

void EmoticonLists::AddFavourite(const QByteArray& text, ListEncoding encoding) {
    if (!text.isEmpty() && Favourites.indexOfFace(text, encoding) < 0) {
        try {
            Favourites.insertFace(text, encoding);
        } catch (const ListFullError&) {
            throw ListFullError(ShownName(favouritesPlace().write, FavouritesFile));
        }
        m_unsaved.push_back({true, text, encoding});
    }
    SaveUnsavedFavourites();
}

void EmoticonLists::DeleteFavourite() {
    const QByteArray text = CurrentEntry(Favourites);
    if (!text.isEmpty()) {
        Favourites.removeAt(Favourites.selection());
        Favourites.setSelection(-1);
        m_unsaved.push_back({false, text, Favourites.encoding()});
    }
    SaveUnsavedFavourites();
}

void EmoticonLists::SaveUnsavedFavourites() {
    if (hasUnsavedFavourites()) SaveFavourites();
}

void EmoticonLists::SaveFavourites() {
    const QString path = favouritesPath();
    const QString file = favouritesPlace().write;
    const QString shownName = ShownName(file, FavouritesFile);
    // The user's copy is made only from all of the file it stands in for.
    if (m_partlyReadSource && path == m_favouritesPath && !ExistsOrIsLink(file))
        throw *m_partlyReadSource;
    MakeUserFolderFor(file);
    FileRewrite rewrite(file, shownName);  // holds the old file until the end
    const QByteArray old = rewrite.readOld(FaceList::MaxBytes);
    if (old.contains('\0')) throw CannotCreateError(shownName, UnreadRestError);
    // A file this copy never read, or one that another copy rewrote since this
    // one last read or wrote it (also a user's copy that another copy made
    // meanwhile). After the help changed the directory the name stands for
    // another file, which is written from the list as it is.
    const bool changedElsewhere =
        path == m_favouritesPath && rewrite.oldStamp() && rewrite.oldStamp() != m_favouritesStamp;
    // Another copy's file is kept, with this copy's changes done again to it.
    FaceList merged;
    bool changed = !changedElsewhere;
    std::optional<Exception> leftOut;
    if (changedElsewhere) {
        FillFromFile(merged, old, shownName);
        for (const Change& change : m_unsaved) {
            const int found = merged.indexOfFace(change.entry, change.encoding);
            if (change.add && found < 0) {
                try {
                    merged.insertFace(change.entry, change.encoding);
                    changed = true;
                } catch (const ListFullError&) {
                    leftOut = ListFullError(shownName);
                }
            }
            if (!change.add && found >= 0) {
                merged.removeAt(found);
                changed = true;
            }
        }
    }
    QByteArray text = old;
    if (changed) {
        FaceList& written = changedElsewhere ? merged : Favourites;
        // Never a file that reading it again would cut.
        if (written.textSize() > FaceList::MaxBytes) throw CannotCreateError(shownName, EFBIG);
        text = JoinListText(written);
        m_favouritesStamp = rewrite.replace(text);
    } else {
        m_favouritesStamp = rewrite.oldStamp();  // nothing to write: the file stays as it is
    }
    m_favouritesPath = path;
    m_partlyReadSource.reset();
    m_unsaved.clear();
    if (!changedElsewhere) return;

    // The list shows what the file holds now, with the same entry selected
    // (none after a delete).
    const int selected = Favourites.selection();
    const QByteArray selectedEntry =
        selected >= 0 ? Favourites.entryAt(selected).toByteArray() : QByteArray();
    const ListEncoding selectedEncoding = Favourites.encoding();
    Favourites.fill(text);
    if (selected >= 0)
        Favourites.setSelection(Favourites.indexOfFace(selectedEntry, selectedEncoding));
    // A face the file had no room for is gone from the list: the user is told.
    if (leftOut) throw *leftOut;
}

}  // namespace pksm
