// Device-error prompt: filled in with the printer.
