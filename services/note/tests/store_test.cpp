#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "archive.h"
#include "note_service.h"
#include "sqlite_store.h"

namespace korvo::note {
namespace {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("korvo-note-store-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    store_ = std::make_unique<SqliteStore>(dir_ / "notes.db");
    notes_ = std::make_unique<NoteService>(*store_);
  }
  void TearDown() override {
    notes_.reset();
    store_.reset();
    std::filesystem::remove_all(dir_);
  }

  Note create(const std::string& account, const std::string& content = "",
              std::optional<std::string> notebook = std::nullopt) {
    NewNote input;
    input.id = new_uuid();
    input.notebook_id = std::move(notebook);
    input.content = content;
    return notes_->create_note(account, input);
  }

  NoteEdit edit_of(const Note& note, const std::string& content) {
    return NoteEdit{note.title, content, std::nullopt, std::nullopt, note.commit_id};
  }

  std::filesystem::path dir_;
  std::unique_ptr<SqliteStore> store_;
  std::unique_ptr<NoteService> notes_;
};

TEST_F(StoreTest, CreateIsIdempotentForTheOwnerAndRefusedForOthers) {
  NewNote input;
  input.id = new_uuid();
  input.title = "First";
  const auto first = notes_->create_note("alice", input);
  input.title = "Retried";
  const auto again = notes_->create_note("alice", input);
  EXPECT_EQ(again.commit_id, first.commit_id);
  EXPECT_EQ(again.title, "First");

  try {
    notes_->create_note("bob", input);
    FAIL() << "another account reused the id";
  } catch (const StoreError& e) {
    EXPECT_EQ(e.kind(), StoreError::Kind::invalid);
    EXPECT_STREQ(e.what(), "This note id cannot be used.");
  }
  EXPECT_FALSE(notes_->get_note("bob", *input.id));
}

TEST_F(StoreTest, AnEditBasedOnAnythingButTheCurrentRevisionConflicts) {
  const auto note = create("alice", "one");
  const auto renamed = notes_->rename_note("alice", note.id, "Named");
  EXPECT_NE(renamed.commit_id, note.commit_id);

  // A rename since the base is a change too: taking the edit would undo the rename.
  const auto after_rename = notes_->update_note("alice", note.id, edit_of(note, "two"));
  ASSERT_TRUE(after_rename.conflict);
  EXPECT_EQ(after_rename.note.title, "Named");
  EXPECT_EQ(after_rename.note.content, "one");
  EXPECT_EQ(after_rename.note.commit_id, renamed.commit_id);

  const auto edited = notes_->update_note("alice", note.id, edit_of(renamed, "two"));
  ASSERT_FALSE(edited.conflict);
  EXPECT_EQ(edited.note.content, "two");

  const auto unknown =
      notes_->update_note("alice", note.id, NoteEdit{"t", "x", {}, {}, std::string("nope")});
  EXPECT_TRUE(unknown.conflict);
}

TEST_F(StoreTest, EveryContentChangeKeepsAVersionAndRestoreKeepsTheCurrentText) {
  const auto note = create("alice", "v1");
  const auto v2 = notes_->update_note("alice", note.id, edit_of(note, "v2")).note;
  notes_->update_note("alice", note.id, edit_of(v2, "v3"));
  auto versions = notes_->list_versions("alice", note.id);
  ASSERT_EQ(versions.size(), 2U);
  EXPECT_EQ(versions[0].content, "v2");  // newest first
  EXPECT_EQ(versions[1].content, "v1");

  const auto restored = notes_->restore_version("alice", note.id, versions[1].id);
  EXPECT_EQ(restored.content, "v1");
  versions = notes_->list_versions("alice", note.id);
  ASSERT_EQ(versions.size(), 3U);
  EXPECT_EQ(versions[0].content, "v3");
  EXPECT_THROW(notes_->list_versions("bob", note.id), StoreError);
}

TEST_F(StoreTest, DeletingANotebookTrashesItsSubtreeAndRestoreComesBackAtTheRoot) {
  const auto top = notes_->create_notebook("alice", "Top", std::nullopt);
  const auto child = notes_->create_notebook("alice", "Child", top.id);
  const auto in_child = create("alice", "x", child.id);
  const auto before = notes_->changes("alice", std::nullopt).cursor;

  notes_->delete_notebook("alice", top.id);
  notes_->delete_notebook("alice", top.id);  // repeated: no error

  const auto changes = notes_->changes("alice", before);
  ASSERT_EQ(changes.notebooks.size(), 2U);
  for (const auto& notebook : changes.notebooks) EXPECT_TRUE(notebook.is_deleted);
  ASSERT_EQ(changes.notes.size(), 1U);
  EXPECT_TRUE(changes.notes[0].is_deleted);

  const auto restored = notes_->restore_note("alice", in_child.id);
  EXPECT_FALSE(restored.is_deleted);
  EXPECT_FALSE(restored.notebook_id.has_value());
}

TEST_F(StoreTest, NotebooksCannotMoveIntoTheirOwnSubtree) {
  const auto top = notes_->create_notebook("alice", "Top", std::nullopt);
  const auto child = notes_->create_notebook("alice", "Child", top.id);
  EXPECT_THROW(notes_->update_notebook("alice", top.id, "Top", 0, child.id), StoreError);
  EXPECT_THROW(notes_->update_notebook("alice", top.id, "Top", 0, top.id), StoreError);
  EXPECT_THROW(notes_->update_notebook("bob", top.id, "Mine", 0, std::nullopt), StoreError);
}

TEST_F(StoreTest, AnImportWhoseFoldersLoopIsRefusedWhole) {
  const std::vector<std::vector<Notebook>> loops = {
      {Notebook{"a", "Self", std::string("a")}},
      {Notebook{"a", "A", std::string("b")}, Notebook{"b", "B", std::string("a")}},
      {Notebook{"a", "A"}, Notebook{"a", "Twice"}},
  };
  for (const auto& notebooks : loops) {
    Collection archive{notebooks, {Note{.notebook_id = "a", .content = "x"}}, {}};
    EXPECT_THROW(notes_->import_collection("alice", archive), StoreError);
  }
  const auto all = notes_->changes("alice", std::nullopt);
  EXPECT_TRUE(all.notebooks.empty());
  EXPECT_TRUE(all.notes.empty());
}

// An archive is stored entry by entry as it is unpacked: one refused late in it still leaves
// nothing of what came before.
TEST_F(StoreTest, AnArchiveRefusedPartWayLeavesNothing) {
  Collection collection{{Notebook{"f", "Folder"}},
                        {Note{.notebook_id = "f", .title = "Small", .content = "fits"},
                         Note{.title = "Large", .content = std::string(2000, 'x')}},
                        {}};
  const auto zip = write_archive(collection);
  const auto unpack = [&](std::uint64_t note_limit) {
    return [&zip, note_limit](ArchiveSink& sink) {
      read_archive(zip, ArchiveLimits{.max_note_bytes = note_limit}, sink);
    };
  };
  EXPECT_THROW(notes_->import_archive("alice", unpack(1000)), ArchiveError);
  const auto none = notes_->changes("alice", std::nullopt);
  EXPECT_TRUE(none.notebooks.empty());
  EXPECT_TRUE(none.notes.empty());

  const auto counts = notes_->import_archive("alice", unpack(4000));
  EXPECT_EQ(counts.notebooks, 1U);
  EXPECT_EQ(counts.notes, 2U);
  const auto folder = notes_->list_notebooks("alice").at(0);
  const auto inside = notes_->list_notes(
      "alice", NoteFilter{.scope = NoteFilter::Scope::notebook, .notebook_id = folder.id});
  ASSERT_EQ(inside.size(), 1U);
  EXPECT_EQ(inside[0].content, "fits");
}

// Data written before loops were refused must not hang a delete or an export.
TEST_F(StoreTest, ALoopLeftInOldDataIsWalkedOnce) {
  store_->write("alice", [](NoteWriter& writer) {
    writer.put_notebook(Notebook{"a", "A", std::string("b"), 0, now_iso()}, true);
    writer.put_notebook(Notebook{"b", "B", std::string("a"), 0, now_iso()}, true);
    Note note{.notebook_id = "b", .content = "inside"};
    note.id = new_uuid();
    writer.put_note(note, true);
  });
  const auto part = notes_->export_collection("alice", std::string("a"));
  EXPECT_EQ(part.notebooks.size(), 2U);
  EXPECT_EQ(part.notes.size(), 1U);
  const auto whole = read_archive(write_archive(notes_->export_collection("alice", std::nullopt)));
  EXPECT_EQ(whole.notebooks.size(), 2U);

  notes_->delete_notebook("alice", "a");
  EXPECT_TRUE(notes_->list_notebooks("alice").empty());
  EXPECT_EQ(notes_->list_trash("alice").size(), 1U);
}

TEST_F(StoreTest, SyncReturnsChangesAfterTheCursorIncludingDeletionsAndPurges) {
  const auto kept = create("alice", "kept");
  const auto gone = create("alice", "gone");
  const auto first = notes_->changes("alice", std::nullopt);
  EXPECT_EQ(first.notes.size(), 2U);

  notes_->delete_note("alice", kept.id);
  notes_->purge_note("alice", gone.id);
  notes_->purge_note("alice", gone.id);  // repeated: no error
  create("bob", "not alice's");

  const auto next = notes_->changes("alice", first.cursor);
  ASSERT_EQ(next.notes.size(), 2U);
  for (const auto& note : next.notes) EXPECT_TRUE(note.is_deleted);
  EXPECT_TRUE(notes_->changes("alice", next.cursor).notes.empty());
  // A fresh pull does not bring back what was purged.
  EXPECT_EQ(notes_->changes("alice", std::nullopt).notes.size(), 1U);

  EXPECT_THROW(notes_->changes("alice", std::string("garbage")), StoreError);
  // A cursor of another database starts over instead of missing everything.
  EXPECT_EQ(notes_->changes("alice", std::string("ffffffff.99")).notes.size(), 1U);
}

TEST_F(StoreTest, APullRacingWritersNeverSkipsACommittedNote) {
  constexpr int kWriters = 4;
  constexpr int kPerWriter = 150;
  std::atomic<bool> done = false;
  std::set<std::string> seen;
  std::thread puller([&] {
    std::optional<std::string> cursor;
    while (true) {
      const bool last = done.load();
      const auto changes = notes_->changes("alice", cursor);
      for (const auto& note : changes.notes) seen.insert(note.id);
      cursor = changes.cursor;
      if (last) return;
    }
  });
  std::vector<std::thread> writers;
  writers.reserve(kWriters);
  std::set<std::string> written;
  std::mutex written_mutex;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&] {
      for (int i = 0; i < kPerWriter; ++i) {
        const auto note = create("alice", "x");
        const std::lock_guard lock(written_mutex);
        written.insert(note.id);
      }
    });
  }
  for (auto& writer : writers) writer.join();
  done = true;
  puller.join();
  EXPECT_EQ(seen, written);
}

TEST_F(StoreTest, DeletingAccountDataLeavesOtherAccountsAlone) {
  create("alice", "a");
  notes_->create_notebook("alice", "A", std::nullopt);
  notes_->put_upload("alice", Upload{"img.png", "image/png", "data"});
  const auto bobs = create("bob", "b");
  notes_->put_upload("bob", Upload{"img.png", "image/png", "bob's"});

  const auto before = notes_->changes("alice", std::nullopt).cursor;
  notes_->delete_account_data("alice");

  // Another device learns from its next pull that everything is gone.
  const auto since = notes_->changes("alice", before);
  ASSERT_EQ(since.notes.size(), 1U);
  EXPECT_TRUE(since.notes[0].is_deleted && since.notes[0].purged);
  EXPECT_EQ(since.notes[0].content, "");
  ASSERT_EQ(since.notebooks.size(), 1U);
  EXPECT_TRUE(since.notebooks[0].is_deleted);
  EXPECT_EQ(since.notebooks[0].name, "");

  const auto alice = notes_->changes("alice", std::nullopt);
  EXPECT_TRUE(alice.notes.empty());
  EXPECT_TRUE(alice.notebooks.empty());
  EXPECT_FALSE(notes_->get_upload("alice", "img.png"));
  EXPECT_TRUE(notes_->get_note("bob", bobs.id));
  EXPECT_EQ(notes_->get_upload("bob", "img.png")->data, "bob's");
}

TEST_F(StoreTest, HostileNamesAreStoredAsText) {
  const auto notebook = notes_->create_notebook("alice", "x'); DROP TABLE notes; --", std::nullopt);
  EXPECT_EQ(notes_->list_notebooks("alice").at(0).name, notebook.name);
  EXPECT_THROW(notes_->create_notebook("alice", "   ", std::nullopt), StoreError);
}

}  // namespace
}  // namespace korvo::note
