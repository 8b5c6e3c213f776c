// Each printed output as a job for the printer: the name a document of it is given, the
// stock it is laid out for, and the name the print command knows it by.
#pragma once

#include <span>
#include <string_view>

#include "data/layouts.h"
#include "pc/printer.h"

namespace domira {

class ProgramContext;

struct ReportJob {
  std::string_view command;  // the print command's name for it; empty: only from a prompt
  std::string_view document;
  PrintMedia media;
  FileId file;  // the file it prints from
  void (*print)(ProgramContext&);
};

extern const ReportJob kHomeInventoryJob;
extern const ReportJob kValuablesJob;
extern const ReportJob kPapersJob;
extern const ReportJob kAddressListJob;
extern const ReportJob kMailingLabelsJob;
extern const ReportJob kOneLabelJob;

// The reports the print command prints, in the order its usage names them.
std::span<const ReportJob* const> commandReports();

// Tells the printer what comes, then prints the report.
void printJob(ProgramContext& ctx, const ReportJob& job);

}  // namespace domira
