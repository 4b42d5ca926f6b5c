<?php
// squid's NTLM helper for proxy_ntlm.sh: it really checks the NTLMv2 answer against one
// user's password, so that a signed-in user is one whose PC knew that password.
// Usage: php squid_ntlm_auth.php USER PASSWORD_FILE DOMAIN
// squid sends "YR <type 1>" and gets "TT <type 2>", a fresh challenge with a target info
// block (without one Samba's client refuses the challenge); then "KK <type 3>", answered
// "OK user=<user>" or "ERR message=<why>". NTLMv1 and LM answers are refused.

ini_set('display_errors', 'stderr'); // stdout is squid's: warnings must not reach it

[, $user, $passwordFile, $domain] = $argv + [null, null, null, null];
if ($user === null || $passwordFile === null || $domain === null) {
    fwrite(STDERR, "usage: squid_ntlm_auth.php USER PASSWORD_FILE DOMAIN\n");
    exit(2);
}
$password = rtrim((string) file_get_contents($passwordFile), "\n");
$ntHash = hash('md4', utf16($password), true);
$challenge = null;

function utf16(string $s): string
{
    return iconv('UTF-8', 'UTF-16LE', $s);
}

function avPair(int $id, string $value): string
{
    return pack('vv', $id, strlen($value)) . $value;
}

// The bytes a security buffer (length, room, offset) at $at points to, or null.
function field(string $msg, int $at): ?string
{
    if (strlen($msg) < $at + 8)
        return null;
    ['len' => $len, 'off' => $off] = unpack('vlen/vroom/Voff', $msg, $at);
    if ($off + $len > strlen($msg))
        return null;
    return substr($msg, $off, $len);
}

function messageType(string $msg): int
{
    if (strlen($msg) < 12 || substr($msg, 0, 8) !== "NTLMSSP\0")
        return 0;
    return unpack('V', $msg, 8)[1];
}

function challengeFor(string $type1, string $domain, string $serverChallenge): string
{
    $clientFlags = strlen($type1) >= 16 ? unpack('V', $type1, 12)[1] : 0;
    // UNICODE, NTLM, ALWAYS_SIGN, EXTENDED_SESSIONSECURITY, VERSION, 128, KEY_EXCH, 56 as
    // the client offers them; REQUEST_TARGET, TARGET_TYPE_SERVER and TARGET_INFO always.
    $flags = ($clientFlags & 0xE2088201) | 0x00820004;
    $target = utf16($domain);
    $info = avPair(2, utf16($domain)) . avPair(1, utf16($domain))
        . avPair(4, utf16(strtolower($domain) . '.test'))
        . avPair(3, utf16(strtolower($domain) . '.test')) . avPair(0, '');
    $payload = 56;
    return "NTLMSSP\0" . pack('V', 2)
        . pack('vvV', strlen($target), strlen($target), $payload)
        . pack('V', $flags) . $serverChallenge . str_repeat("\0", 8)
        . pack('vvV', strlen($info), strlen($info), $payload + strlen($target))
        . "\x0a\x00\x63\x45\x00\x00\x00\x0f" // a version, as Windows 10 sends it
        . $target . $info;
}

// Why the type 3 message does not prove the password, or null when it does.
function refusal(string $type3, string $serverChallenge, string $user, string $ntHash): ?string
{
    if (strlen($type3) < 64)
        return 'broken type 3 message';
    $nt = field($type3, 20);
    $domainName = field($type3, 28);
    $userName = field($type3, 36);
    if ($nt === null || $domainName === null || $userName === null)
        return 'broken type 3 message';
    if (strlen($nt) <= 24)
        return 'not an NTLMv2 answer';
    $flags = unpack('V', $type3, 60)[1];
    if (!($flags & 1))
        return 'names not in Unicode';
    $name = iconv('UTF-16LE', 'UTF-8', $userName);
    if ($name === false)
        return 'broken user name';
    if (strcasecmp($name, $user) !== 0)
        return 'not the expected user';
    $key = hash_hmac('md5', utf16(strtoupper($name)) . $domainName, $ntHash, true);
    $blob = substr($nt, 16);
    $proof = hash_hmac('md5', $serverChallenge . $blob, $key, true);
    return hash_equals($proof, substr($nt, 0, 16)) ? null : 'wrong password';
}

while (($line = fgets(STDIN)) !== false) {
    $line = rtrim($line, "\r\n");
    [$verb, $data] = explode(' ', $line, 2) + [null, ''];
    $msg = base64_decode($data, true);
    if ($msg === false)
        $msg = '';
    if (($verb === 'YR' || $verb === 'KK') && messageType($msg) === 1) {
        $challenge = random_bytes(8);
        $reply = 'TT ' . base64_encode(challengeFor($msg, $domain, $challenge));
    } elseif ($verb === 'KK' && messageType($msg) === 3 && $challenge !== null) {
        $why = refusal($msg, $challenge, $user, $ntHash);
        $reply = $why === null ? "OK user=$user" : "ERR message=\"$why\"";
        $challenge = null;
        fwrite(STDERR, 'squid_ntlm_auth: ' . ($why ?? "signed in $user") . "\n");
    } else {
        $reply = 'BH message="unexpected ' . ($verb ?? 'nothing') . '"';
    }
    fwrite(STDOUT, $reply . "\n");
    fflush(STDOUT);
}
