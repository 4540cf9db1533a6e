# Starts a program through an open file descriptor (execveat with AT_EMPTY_PATH) under the
# given argv[0], so that neither its start path ("/dev/fd/N") nor its name lead to its file.
#   perl exec_fd.pl <program> <argv0>
use strict;
use warnings;

my ($program, $name) = @ARGV;
open(my $file, '<', $program) or die "cannot open $program: $!";
my @env = map { "$_=$ENV{$_}" } keys %ENV;
# NULL-terminated arrays of pointers to the strings above, which stay alive until the call.
my $argv = pack('p', $name) . pack('x8');
my $envp = pack('p*', @env) . pack('x8');
my $empty = '';
my $SYS_execveat = 322;  # x86-64
my $AT_EMPTY_PATH = 0x1000;
syscall($SYS_execveat, fileno($file), $empty, $argv, $envp, $AT_EMPTY_PATH);
die "execveat: $!";
