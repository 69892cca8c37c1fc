// Job slug transfer and document definitions: a document remembers which
// record definition it merges with (its job slug, item WZKs of its keyed
// blob) and may carry that definition's text (item WZKg). The document
// watcher loads that setup when a document is opened or reverted and stores
// it before every save; a request copies it from one document to another.
// Also the export and import of the whole definitions set by path, and the
// empty marker item WZKc on the frame that shows a text index.
//
// The engine holds one job slug in memory (EngineGlobals); its definition
// name is the Pascal string at offset 60 of that record. Statuses are left
// pending in VXCVEngineStatus for the engine's usual report, except a failed
// slug write, which alerts at once.
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

class ITextModel;
class PMString;

// Makes the document's setup current: the slug's definition, or the
// document's embedded definition installed under the document-definition name.
// Nothing while a merge run is active; the definition is not changed while a
// module session is open.
void LoadJobSlugFromDocument(const UIDRef& document);
// Writes the current definition's name into the document's job slug, with the
// definition text when the settings ask for it. Nothing while a module session
// is open, or when the slug names another definition than the current one.
void StoreJobSlugInDocument(const UIDRef& document);
// Installs the source document's embedded definition (unless it is loaded
// already and force is not set), makes it current and writes the slug into
// the target. *name receives the definition's name. 0, -1 (source not
// reachable or the target's slug could not be written) or -6002 (the source
// carries no embedded definition).
int16 TransferJobSlug(const UIDRef& source, const UIDRef* target, const int16* force, PMString* name);

// Writes the name into the document's job slug (the engine's slug too); 0,
// or -1 after the alert when the slug cannot be written.
int16 WriteJobSlugName(const UIDRef& document, ConstStringPtr name);
// Installs the definition embedded in the document (under the
// document-definition name when the settings ask for it), makes it current
// and names it in the job slug; *flags |= 1. 0, -1 without a document,
// -6002 when there is no embedded definition or it cannot be installed.
int16 InstallDocumentDefinition(const UIDRef& document, uint8* flags);

// Writes the definitions file's whole set to path: -1 for an empty path, 48
// when an existing file cannot be deleted, 49 when the file cannot be
// created, else the writer's status.
int16 SaveRecordDefinitionsAs(const char* path);
// Replaces the loaded set by the definitions of the file at the UTF-8 path
// and keeps the current definition when the new set has it. Answers the
// import status.
int16 ImportRecordDefinitionsFromPath(const char* path);

// Writes the empty marker (4 zero bytes) into the keyed blob of the frame of
// the story that shows the text index; nothing when no frame shows it.
void MarkFrameAtTextIndex(ITextModel* story, int32 textIndex);
bool IsFrameAtTextIndexMarked(ITextModel* story, int32 textIndex);

// Status when a document names a definition that is not loaded.
constexpr int16 kMissingDefinitionStatus = 64;
constexpr int16 kNoEmbeddedDefinition = -6002;
constexpr int16 kCannotDeleteExportFile = 48;
constexpr int16 kCannotCreateExportFile = 49;
constexpr const char* kErrorSavingSlugKey = "0x1B9B00kVXCVErrorSavingSlugWithDocument";
