<?php
// Answers a POST with the server's current date and time as key=value pairs joined by "&".
if ($_SERVER['REQUEST_METHOD'] !== 'POST') {
    http_response_code(405);
    header('Allow: POST');
    exit;
}
header('Content-Type: text/plain; charset=UTF-8');
$now = new DateTimeImmutable('now');
echo 'result=OK',
    '&date=', $now->format('Y-m-d'),
    '&time=', $now->format('H:i:s'),
    '&timezone=', $now->format('e');
