// The correction pass behind "Go!": correct every line of the working list,
// show the result and write it back over the data file.
#pragma once

#include "correction/DataFile.h"
#include "correction/NameLine.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace correction {

// The lines of the current data file, as loaded or as corrected.
using WorkingList = std::vector<std::string>;

// Where the user sees the current file.
class TextView {
public:
    virtual ~TextView() = default;
    virtual void Clear() = 0;
    // Shows exactly these lines, in order, after a Clear().
    virtual void Fill(const WorkingList& lines) = 0;
};

// Gives the options as they stand; asked again for every line.
using OptionSource = std::function<CorrectionOptions()>;

// Writes lines to a data file; WriteDataFile unless a test replaces it.
using DataFileWriter = std::function<void(const std::filesystem::path&, const WorkingList&)>;

// Corrects every line of `list` in place with CorrectNameLine, then clears
// and refills `view` from `list` and writes `list` to `dataFile`.
//
// A line that raises ERangeError stops the pass there: earlier lines keep
// their corrected form, that line and the later ones stay as they were, the
// view is untouched and nothing is written. The error is raised again with
// the file and the 1-based line number added to its message. A failed write
// (DataFileError) leaves the view and the list holding the corrected lines.
void RunCorrectionPass(WorkingList& list, TextView& view, const std::filesystem::path& dataFile,
                       const OptionSource& options, const DuplicateResolver& resolver,
                       const DataFileWriter& write = WriteDataFile);

}  // namespace correction
