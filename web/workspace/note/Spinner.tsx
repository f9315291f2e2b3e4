export function Spinner({ size }: { size: number }) {
  return (
    <span
      role="presentation"
      className="inline-block animate-spin rounded-full border-2 border-line-strong border-t-accent"
      style={{ width: size, height: size }}
    />
  );
}
