# Repository product records, icon checks and brand names.
