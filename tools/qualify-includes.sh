#!/bin/bash
# Names the folder in every include of a project header: #include "X.h" (or "<old folder>/X.h"
# after X.h moved) becomes #include "<folder>/X.h", <folder> being where src/<folder>/X.h lives
# now. Runs over src/ tests/ bench/ fuzz/; idempotent (a file already right is not touched), so
# it can be re-run after files move or branches with old-style includes are merged. Headers
# outside src/ (tests/common, fuzz/) and names found in two folders are left alone.
set -euo pipefail
cd "$(dirname "$0")/.."

find src tests bench fuzz -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z |
    xargs -0 perl -e '
        my (%dir, %seen, %src);
        for my $path (glob("src/*/*.h")) {
            my (undef, $d, $h) = split m{/}, $path;
            $seen{$h}++;
            $dir{$h} = $d;
        }
        delete @dir{grep { $seen{$_} > 1 } keys %seen};
        $src{(split m{/}, $_)[1]} = 1 for grep { -d } glob("src/*");
        for my $file (@ARGV) {
            open(my $in, "<", $file) or die "$file: $!";
            my $text = do { local $/; <$in> };
            close $in;
            my $new = $text;
            $new =~ s{^(\s*#\s*include\s+")(?:([A-Za-z0-9_]+)/)?([A-Za-z0-9_]+\.h)"}{
                my ($pre, $old, $h) = ($1, $2, $3);
                (defined $dir{$h} && (!defined $old || $src{$old})) ? "$pre$dir{$h}/$h\"" : $&
            }gme;
            next if $new eq $text;
            open(my $out, ">", $file) or die "$file: $!";
            print $out $new;
            close $out;
            print "$file\n";
        }
    '
