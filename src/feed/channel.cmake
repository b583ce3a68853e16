# Feed errors, channel addresses, signatures, channel index and trust.
