#pragma once

#include "errors/exception.h"
#include "files/sharedfile.h"
#include "files/userfiles.h"
#include "lists/facelist.h"

#include <QHash>
#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace pksm {

// Which list the copy and add commands take their entry from: the checked
// radio button of the main window, or none.
enum class Category { None, FacesOnly, FacesWithText, Favourites };

// The three lists of the main window and the favourites commands. List files
// are bare names, opened against the current directory of the moment. Where
// the user cannot write that folder (a system-wide install), the user's own
// copies in their data folder stand in for them: their favourites, and any
// catalogue they put there.
//
// Two copies of the program may share one favourites file. Before each save
// a copy looks whether the file changed since it last read or wrote it; if
// so, it reads the file again and applies its own change to what the file
// holds, so that neither copy drops what the other saved.
class EmoticonLists {
public:
    static inline const QString FacesOnlyFile = QStringLiteral("KAO1.DAT");
    static inline const QString FacesWithTextFile = QStringLiteral("KAO2.DAT");
    static inline const QString FavouritesFile = QStringLiteral("OKINIIRI.DAT");

    FaceList FacesOnly;
    FaceList FacesWithText;
    FaceList Favourites;

    // Each list with its category and its file. A further catalogue is one
    // more row, a list above and its category.
    struct ListFile {
        Category category;
        FaceList EmoticonLists::*list;
        QString fileName;
    };
    // Every list: the catalogues first, in the order they are read at start,
    // then the favourites.
    static std::span<const ListFile> AllLists();
    static std::span<const ListFile> Catalogues();

    // The file a catalogue is read from now: its bare name, or the user's own
    // copy where that stands in for it.
    static QString CataloguePath(const QString& fileName);

    // Fills the three lists from their files and hands back the errors to
    // show: the first catalogue that cannot be read, and a favourites file
    // that is missing and cannot be created. A favourites file that exists
    // but cannot be read is passed over in silence; it is never overwritten
    // with the incomplete list: the first save reads it again.
    std::vector<Exception> LoadAllLists();
    // Long lists are sorted on other cores after LoadAllLists, once this
    // lets them (FaceList::startSorting); whatever uses a list first waits
    // for that list's sort, and only for its own.
    void startSorting();

    // Adds the selected entry of the category's catalogue to the favourites
    // unless it is empty or already there (the same bytes, or the same text
    // where the catalogue and the favourites differ in encoding), then saves
    // them. The favourites keep the encoding their file was read in; a face
    // that code page 932 cannot hold turns them into UTF-8, each entry kept.
    // With nothing to add they are saved only when they have unsaved changes.
    void AddFavourite(Category category);
    // The same for a face read in `encoding` (an empty one adds nothing),
    // such as the one chosen when the command was given.
    void AddFavourite(const QByteArray& entry, ListEncoding encoding);
    // Removes the selected favourite, leaves none selected, saves them. With
    // none selected they are saved only when they have unsaved changes.
    void DeleteFavourite();
    // Rewrites the favourites file from the list in memory. When another
    // copy changed the file meanwhile, what the file holds is kept, the
    // unsaved changes are done again to it (the file is left alone when
    // none of them changes it), and that becomes the list in memory; an add
    // that the file's list cannot take is left out, and said once the rest
    // is written. A file that holds a NUL is never replaced:
    // what follows the NUL was never read, and would be lost. Nor is a
    // user's copy made from part of the file it stands in for. Nothing is
    // written that a later read would cut: a text beyond what a list takes
    // (favourites read with LF line ends grow by their CRs) is refused.
    void SaveFavourites();
    // True while the list in memory has changes that a failed save left
    // unwritten.
    bool hasUnsavedFavourites() const { return !m_unsaved.empty(); }
    // Saves the favourites when they have unsaved changes.
    void SaveUnsavedFavourites();

    FaceList* listOf(Category category);

    // Where the favourites file is now: its bare name resolved against the
    // current directory, or the user's own copy that stands in for it (read
    // from the folder's file until the first change creates it). Decided
    // once for each folder in a run: a folder that becomes read-only, or
    // writable, meanwhile never sends a save to another file than the one
    // the list was read from.
    FilePlace favouritesPlace();

private:
    // The favourites file's bare name resolved against the current directory.
    static QString favouritesPath();

    // What an add or a delete did, to be done again to a file that another
    // copy changed.
    struct Change {
        bool add;
        QByteArray entry;
        ListEncoding encoding;  // what the entry's bytes are in
    };
    // The changes made since the last save that succeeded, in order.
    std::vector<Change> m_unsaved;

    // The favourites file this copy last read or wrote (the absolute path of
    // the bare name; a user's copy counts as the file it stands in for), and
    // the stamp of what was read or written then; no stamp when it exists
    // but could not be read.
    QString m_favouritesPath;
    std::optional<FileStamp> m_favouritesStamp;
    // The place decided for each absolute path of the bare name.
    QHash<QString, FilePlace> m_places;
    // Why the user's copy may not be made yet: the file it stands in for was
    // read only in part (a NUL, or beyond what a list takes).
    std::optional<Exception> m_partlyReadSource;
};

}  // namespace pksm
