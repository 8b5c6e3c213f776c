// Report writer: filled in with the reports.
